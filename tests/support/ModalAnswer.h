#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

#include <functional>

// Answers the next modal window of type T (a file dialog, a question box)
// the moment it shows, as a person answers what comes up: no timer looks
// for it. The answer runs inside the window's own event loop, so a box
// that the answer brings up is answered by another ModalAnswer in turn,
// and the answer returns once that box is gone.
//
// Declare it before the click that brings the window up. Whatever the
// answer observes is for the test to check afterwards: the answer itself
// must close the window on every path, or the click never returns.
template<typename T> class ModalAnswer final : public QObject
{
public:
    // The next window of type T only, or every one while this lives.
    enum Windows { Next, Every };

    explicit ModalAnswer(std::function<void(T *)> answer, Windows windows = Next)
        : m_answer(std::move(answer))
        , m_every(windows == Every)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    ModalAnswer(const ModalAnswer &) = delete;
    ModalAnswer &operator=(const ModalAnswer &) = delete;

    // Whether such a window came up at all.
    bool shown() const { return m_shown; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || (m_shown && !m_every))
            return false;
        auto *window = qobject_cast<T *>(watched);
        if (!window || !window->isWindow())
            return false;
        m_shown = true;
        if (!m_every)
            QCoreApplication::instance()->removeEventFilter(this);
        // Queued: the window's event loop is not running yet while it is
        // being shown.
        QMetaObject::invokeMethod(
            window,
            [answer = m_answer, shownWindow = QPointer<T>(window)] {
                if (shownWindow)
                    answer(shownWindow.data());
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void(T *)> m_answer;
    bool m_every;
    bool m_shown = false;
};
