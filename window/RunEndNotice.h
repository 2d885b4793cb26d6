#pragma once

#include "DesktopNotifier.h"

#include <QString>

class Notifier;
class QWidget;

// The end of a run that the person did not see, told on the desktop as well.
//
// A run that ends while the window is not the active one (the person went
// on with something else during a long join) ends with its box all the
// same, and the box is then behind other windows: the box's text goes out
// as a desktop notification too, which brings the window forward when
// clicked; a success names the file made, and the checksum files where every
// entry was verified: "Operazione completata: film.mkv (verificato con
// film.sfv)". A run that ends in the active window tells nothing more. The
// box that closes the run is the one told: its beep comes before it, and a
// failure's box comes after the run's scope has ended the run, within the
// same command. Once that command is over, nothing is left to tell.
class RunEndNotice final
{
public:
    explicit RunEndNotice(QWidget &window);

    // Where the notifications go; nullptr brings back the desktop's.
    void setNotifier(Notifier *notifier);

    // The file the run makes, named when its success is told, and how it
    // was verified, when it was ("verificato con film.sfv"), in brackets
    // after the name.
    void setDestination(const QString &destination, const QString &verification = QString());

    // At the end of a run, before its box.
    void runEnded();
    // A box is about to show `text`, as it shows it: the run's success, or
    // any other box.
    void successShown(const QString &text);
    void boxShown(const QString &text);
    // The command that ran is over, whether or not its run told anything.
    void commandOver();

private:
    QWidget &m_window;
    DesktopNotifier m_ownNotifier;
    Notifier *m_notifier;
    bool m_pending = false;
    QString m_destination;
    QString m_verification;
};
