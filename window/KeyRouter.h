#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QAction;
class QKeyEvent;
class QWidget;

// The window's own keyboard rules, all in one place:
// - a menu shortcut wins over the focused control (Del in the edit field
//   deletes files, not text);
// - Esc clicks the cancel button while it is available;
// - Alt with a letter clicks the first available button, in the window's
//   order of controls, whose caption marks that letter; while a button has
//   the focus the letter alone does the same.
class KeyRouter final : public QObject
{
    Q_OBJECT

public:
    KeyRouter(QWidget *window, QList<QAbstractButton *> buttonsInOrder, QAbstractButton *cancelButton);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isMenuShortcut(const QKeyEvent *event) const;
    QAbstractButton *buttonForMnemonic(const QObject *watched, const QKeyEvent *event) const;

    QPointer<QWidget> m_window;
    QList<QAbstractButton *> m_buttons;
    QList<QAction *> m_menuActions;
    QPointer<QAbstractButton> m_cancelButton;
};
