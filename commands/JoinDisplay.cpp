#include "JoinDisplay.h"

#include "StatusDisplay.h"

namespace {

const QString kWorking = QStringLiteral("Stò elaborando il file: ");
// While a stick, a card or a network share takes the last bytes: pulled now,
// it would lose them.
const QString kFinishing = QStringLiteral("Sto completando la scrittura sul dispositivo, non rimuoverlo");

} // namespace

JoinDisplay::JoinDisplay(StatusDisplay &display)
    : m_display(display)
{ }

void JoinDisplay::show(const JoinProgress::Snapshot &now)
{
    if (now == m_shown)
        return;
    if (now.measured && !m_shown.measured) {
        m_display.setProgress(Gauge::ProgressioneTotale, 0);
        m_display.setMaxValue(Gauge::ProgressioneTotale, now.total);
    }
    if (now.sourcesStarted != m_shown.sourcesStarted) {
        m_display.setProgress(Gauge::Progressione, 0);
        m_display.setMaxValue(Gauge::Progressione, now.sourceSize);
    }
    // The current gauge, the text, then the total, as each byte moved them.
    if (now.totalCopied != m_shown.totalCopied) {
        m_display.setProgress(Gauge::Progressione, now.sourceCopied);
        m_display.setStatusText(kWorking);
        m_display.setProgress(Gauge::ProgressioneTotale, now.totalCopied);
    }
    if (now.waitingForDevice && !m_shown.waitingForDevice)
        m_display.setStatusText(kFinishing);
    m_shown = now;
}
