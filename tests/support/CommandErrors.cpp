/*
 * Turns a thrown Exception into its message; other exception types pass through.
 */
#include "CommandErrors.h"

#include "Exception.h"

QString errorOf(const std::function<void()> &command)
{
    try {
        command();
    } catch (const Exception &error) {
        return error.message();
    }
    return kNoError;
}
