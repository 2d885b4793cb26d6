#include "KeyRouter.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>

namespace {

// The letter a caption marks with "&", upper-cased as key codes are.
int mnemonicKey(const QString &caption)
{
    const qsizetype at = caption.indexOf(QLatin1Char('&'));
    if (at < 0 || at + 1 >= caption.size())
        return 0;
    return caption.at(at + 1).toUpper().unicode();
}

} // namespace

KeyRouter::KeyRouter(QWidget *window, QList<QAbstractButton *> buttonsInOrder, QAbstractButton *cancelButton)
    : QObject(window)
    , m_window(window)
    , m_buttons(std::move(buttonsInOrder))
    , m_menuActions(window->findChildren<QAction *>())
    , m_cancelButton(cancelButton)
{
    window->installEventFilter(this);
    const auto children = window->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);
}

bool KeyRouter::isMenuShortcut(const QKeyEvent *event) const
{
    // A key on the keypad is the same key to the menu, as it is to Qt's own
    // shortcut map.
    const QKeySequence pressed(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(event->key())));
    for (const QAction *action : m_menuActions) {
        if (!action->shortcut().isEmpty() && action->shortcut() == pressed)
            return true;
    }
    return false;
}

QAbstractButton *KeyRouter::buttonForMnemonic(const QObject *watched, const QKeyEvent *event) const
{
    const bool withAlt = event->modifiers() == Qt::AltModifier;
    const bool aloneOnButton = event->modifiers() == Qt::NoModifier && qobject_cast<const QAbstractButton *>(watched);
    if (!withAlt && !aloneOnButton)
        return nullptr;
    if (event->key() < Qt::Key_A || event->key() > Qt::Key_Z)
        return nullptr;
    for (QAbstractButton *button : m_buttons) {
        if (button->isEnabled() && button->isVisible() && mnemonicKey(button->text()) == event->key())
            return button;
    }
    return nullptr;
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // Keys meant for the menus stay theirs: an open menu is a window of its
    // own, and the menu bar has the focus while it is navigated.
    const auto *target = qobject_cast<const QWidget *>(watched);
    if (!target || target->window() != m_window || qobject_cast<const QMenuBar *>(target))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);

    if (event->type() == QEvent::ShortcutOverride) {
        if (isMenuShortcut(key)) {
            // Not the control's: let the menu's shortcut have it.
            key->ignore();
            return true;
        }
        if (buttonForMnemonic(watched, key)) {
            // Ours: it comes back as a key press, handled below.
            key->accept();
            return true;
        }
        return false;
    }

    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
        if (m_cancelButton && m_cancelButton->isEnabled()) {
            m_cancelButton->click();
            return true;
        }
        return false;
    }
    if (QAbstractButton *button = buttonForMnemonic(watched, key)) {
        button->click();
        return true;
    }
    return false;
}
