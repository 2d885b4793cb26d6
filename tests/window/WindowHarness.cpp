/*
 * Drives a real TForm1 window for the tests, with the fake desktop answering its dialogs. The show
 * methods build on each other: showActive first needs showExposed to succeed, and
 * putAnotherWindowOver then takes the activation away. Waits report failure through their result,
 * so callers have to check it.
 */
#include "WindowHarness.h"

#include <QApplication>
#include <QTest>

WindowHarness::WindowHarness()
    : m_form(std::make_unique<TForm1>())
{
    // The desktop member is declared before the window, so it already exists when its address is
    // handed over here.
    m_form->setDesktop(&desktop);
}

WindowHarness::~WindowHarness()
{
    m_other.reset();
    // The window goes before the dialogs it points to.
    m_form.reset();
}

void WindowHarness::prepareApplication()
{
    QApplication::setStyle(QStringLiteral("Windows"));
    QApplication::setQuitOnLastWindowClosed(false);
}

bool WindowHarness::showExposed()
{
    m_form->adjustSize();
    m_form->show();
    return QTest::qWaitForWindowExposed(m_form.get());
}

bool WindowHarness::showActive()
{
    if (!showExposed())
        return false;
    m_form->activateWindow();
    QApplication::setActiveWindow(m_form.get());
    return QTest::qWaitForWindowActive(m_form.get());
}

bool WindowHarness::putAnotherWindowOver()
{
    // A second call reuses the same window and only activates it again.
    if (!m_other) {
        m_other = std::make_unique<QWidget>();
        m_other->resize(200, 100);
        m_other->show();
    }
    m_other->activateWindow();
    QApplication::setActiveWindow(m_other.get());
    return QTest::qWaitForWindowActive(m_other.get()) && !m_form->isActiveWindow();
}

void WindowHarness::addFiles(const QStringList &files)
{
    desktop.openAnswers.append(files);
    m_form->AggiungiClick();
}

bool WindowHarness::focus(QWidget *widget)
{
    if (!widget)
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([widget] { return widget->hasFocus(); });
}
