#pragma once

#include <QString>

// The texts the join shows, as the tests compare them, and the sizes its
// cases are measured in.
inline const QString kWorking = QStringLiteral("Stò elaborando il file: ");
inline const QString kDone = QStringLiteral("Operazione completata");
// While a detachable medium takes the last bytes.
inline const QString kFinishing = QStringLiteral("Sto completando la scrittura sul dispositivo, non rimuoverlo");
// A status text left from before a run, so that whatever the run shows differs.
inline const QString kBefore = QStringLiteral("Pronto");

inline constexpr qint64 kKiB = 1024;
inline constexpr qint64 kMiB = 1024 * kKiB;
inline constexpr qint64 kGiB = 1024 * kMiB;
