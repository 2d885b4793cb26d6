/*
 * Shows one line of plain text in a label stretched across the status bar.
 */
#include "TStatusBar.h"

#include <QLabel>

TStatusBar::TStatusBar(QWidget *parent)
    : QStatusBar(parent)
    , m_panel(new QLabel(this))
{
    setSizeGripEnabled(false);
    m_panel->setObjectName(QStringLiteral("simplePanel"));
    m_panel->setTextFormat(Qt::PlainText);
    m_panel->setIndent(2);
    addWidget(m_panel, 1);
}

QString TStatusBar::simpleText() const
{
    return m_panel->text();
}

void TStatusBar::setSimpleText(const QString &text)
{
    if (text == m_panel->text())
        return;
    m_panel->setText(text);
    setAccessibleDescription(text);
    // Painted here because the event loop may not run again until a busy caller returns.
    if (m_panel->isVisible())
        m_panel->repaint();
}
