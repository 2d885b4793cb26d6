#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

struct xcb_connection_t;

// Another client of the X server, doing what a window manager or another
// program does to the program's window: ping it, ask it to close, cover it
// with a window of its own, take the keyboard focus away, read the screen
// back, and hear the window's requests to the window manager. It has a
// connection of its own, so a thread of the test can use it while the
// test's main thread is busy with a join.
class XClient final
{
public:
    XClient();
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    // Sends _NET_WM_PING to `window` and waits up to `timeoutMs` for the
    // answer a window manager waits for. True when it came.
    bool ping(std::uint32_t window, int timeoutMs);
    // Asks `window` to close, as a window manager's close button does.
    void requestClose(std::uint32_t window);

    // Maps a window of its own over `area` (screen coordinates), filled with
    // `color`, above every other; uncover() takes it away.
    void cover(const QRect &area, QRgb color);
    void uncover();
    // Gives the keyboard focus to the cover window.
    void takeFocus();

    // What the screen shows in `area`.
    QImage grab(const QRect &area);

    // Waits up to `timeoutMs` for `window` to ask the window manager for
    // attention (_NET_WM_STATE_DEMANDS_ATTENTION added); true when it did,
    // now or before.
    bool waitForAttentionRequest(std::uint32_t window, int timeoutMs);

private:
    std::uint32_t atom(const char *name);
    void sync();
    // Handles the events that came; true when one was the answer to the ping.
    bool readEvents(std::uint32_t pinged);

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_cover = 0;
    std::uint32_t m_wmProtocols = 0;
    std::uint32_t m_ping = 0;
    std::uint32_t m_deleteWindow = 0;
    std::uint32_t m_wmState = 0;
    std::uint32_t m_demandsAttention = 0;
    std::uint32_t m_attentionAskedBy = 0;
};
