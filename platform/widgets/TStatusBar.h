#pragma once

#include <QStatusBar>

class QLabel;

// A status bar with one simple panel that holds a line of text.
class TStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit TStatusBar(QWidget *parent = nullptr);

    QString simpleText() const;
    // Shown at once; setting the text already shown costs nothing.
    void setSimpleText(const QString &text);

private:
    QLabel *m_panel;
};
