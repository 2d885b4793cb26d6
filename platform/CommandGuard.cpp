/*
 * Runs a command and turns whatever it throws into an error box. The handlers go from specific to
 * general, since std::exception would also catch std::bad_alloc. A box that itself throws is
 * swallowed, keeping the noexcept promise.
 */
#include "CommandGuard.h"

#include "ApplicationTitle.h"
#include "Dialogs.h"
#include "Exception.h"

#include <QString>

#include <new>

void runGuarded(Dialogs &dialogs, const std::function<void()> &command) noexcept
{
    QString message;
    try {
        command();
        return;
    } catch (const Exception &error) {
        message = error.message();
    } catch (const std::bad_alloc &) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Errore inatteso");
    }
    try {
        dialogs.errorBox(errorBoxText(message));
    } catch (...) {
        // Nothing is left to tell the user with; the loop goes on.
    }
}
