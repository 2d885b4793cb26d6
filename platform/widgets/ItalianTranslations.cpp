/*
 * Sets the process's default locale to Italian and stacks two translators on the application: Qt's
 * own catalogue below and, above it, one that answers for key names and lets other texts fall
 * through.
 */
#include "ItalianTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstring>

namespace {

// Key names live in Qt's "QShortcut" context; answering them with their
// source text keeps them English whatever translation lies beneath.
class EnglishKeyNames final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (context && sourceText && std::strcmp(context, "QShortcut") == 0)
            return QString::fromUtf8(sourceText);
        // A null string means no translation here, so Qt goes on to ask the translator installed
        // before.
        return {};
    }

    // The base class counts a translator with no loaded file as empty, and installTranslator()
    // announces no language change for an empty one.
    bool isEmpty() const override { return false; }
};

} // namespace

bool installItalianTranslations(QCoreApplication &application)
{
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    QLocale::setDefault(italian);

    auto *qtTranslations = new QTranslator(&application);
    const bool loaded = qtTranslations->load(italian, QStringLiteral("qtbase"), QStringLiteral("_"),
                                             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        QCoreApplication::installTranslator(qtTranslations);
    else
        delete qtTranslations;

    // Installed last, so asked first.
    QCoreApplication::installTranslator(new EnglishKeyNames(&application));
    return loaded;
}
