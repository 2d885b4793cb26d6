/*
 * Turns a caught exception into error box text, rethrowing it so that the handlers can sort it by
 * type.
 */
#include "CommandGuard.h"

#include "Desktop.h"
#include "Exception.h"

#include <new>

QString withFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showCommandError(Desktop &desktop, const std::exception_ptr &error) noexcept
{
    try {
        QString message;
        try {
            std::rethrow_exception(error);
        } catch (const Exception &thrown) {
            message = thrown.message();
        } catch (const std::bad_alloc &) {
            message = QStringLiteral("Out of memory");
        } catch (const std::exception &thrown) {
            message = QString::fromUtf8(thrown.what());
        } catch (...) {
            message = QStringLiteral("Errore inatteso");
        }
        desktop.errorBox(withFullStop(message));
    } catch (...) {
        // Nothing is left to tell the user with; the loop goes on.
    }
}
