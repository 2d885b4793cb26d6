#pragma once

class QCoreApplication;

// The interface is Italian, Qt's own dialogs and buttons included; but the
// shortcuts in the menu keep the platform's English key names (F1, Del,
// Shift+Del), on screen and to a screen reader alike.
//
// Installs Qt's Italian translation and, over it, the English key names.
// Both translators belong to `application`. False when Qt's Italian
// translation is not installed on this machine (the key names are English
// either way).
bool installItalianTranslations(QCoreApplication &application);
