/*
 * Talks to the X server over a private xcb connection, sending a window the messages a window
 * manager would and reading back what comes to the root window. The constructor connects, looks up
 * the atoms and selects the root's events; if it can't connect, the public calls do nothing and
 * return false or an empty image. Incoming events are read from one place, readEvents(), which
 * ping() and waitForAttentionRequest() call in a loop until their time is up. Calls that change
 * something on the server end with sync(), so the change is made when they return.
 */
#include "XClient.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace {

constexpr unsigned long kPollMs = 2;

} // namespace

XClient::XClient()
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect() gives back an object even when it fails, and that object has to be released
    // too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The display name chooses the screen: number 0 takes no step, number 1 takes one. Running out
    // of screens leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    // Set before the atoms are looked up, since atom() sends its requests on m_connection.
    m_connection = connection;
    m_root = screens.data->root;
    m_wmProtocols = atom("WM_PROTOCOLS");
    m_ping = atom("_NET_WM_PING");
    m_deleteWindow = atom("WM_DELETE_WINDOW");
    m_wmState = atom("_NET_WM_STATE");
    m_demandsAttention = atom("_NET_WM_STATE_DEMANDS_ATTENTION");

    // What clients send to the root window for the window manager: the
    // answers to pings, the requests to change a window's state.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Event masks are kept per client, so this selection leaves the window manager's own on the
    // root as it is.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

XClient::~XClient()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

std::uint32_t XClient::atom(const char *name)
{
    // The 0 asks the server to create the name if it doesn't exist yet, so an atom is found even
    // when no other client has used it.
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const std::uint32_t found = reply->atom;
    std::free(reply);
    return found;
}

void XClient::sync()
{
    // A request with a reply: the server has carried out every request sent
    // before it, and none is lost if the connection closes right after.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

// Empties the queue without waiting. An attention request met on the way is kept in
// m_attentionAskedBy, so one that comes during a ping isn't lost. Pass 0 when no ping is awaited.
bool XClient::readEvents(std::uint32_t pinged)
{
    bool answered = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks an event sent by another client, as these messages are; it is masked
        // off before the type is compared.
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            const std::uint32_t *data = message->data.data32;
            if (message->format == 32 && message->type == m_wmProtocols && data[0] == m_ping && pinged != 0
                && data[2] == pinged)
                answered = true;
            // 1 means that the state is added. One message can change two states, so both places
            // are looked at.
            if (message->format == 32 && message->type == m_wmState && data[0] == 1
                && (data[1] == m_demandsAttention || data[2] == m_demandsAttention))
                m_attentionAskedBy = message->window;
        }
        std::free(event);
    }
    return answered;
}

bool XClient::ping(std::uint32_t window, int timeoutMs)
{
    if (!m_connection)
        return false;
    // Clears answers that have already come, so that a late one to an earlier ping isn't taken for
    // the answer to this one.
    readEvents(0);
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_wmProtocols;
    message.data.data32[0] = m_ping;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = window;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    xcb_flush(m_connection);

    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (readEvents(window))
            return true;
        QThread::msleep(kPollMs);
    }
    return false;
}

void XClient::requestClose(std::uint32_t window)
{
    if (!m_connection)
        return;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_wmProtocols;
    message.data.data32[0] = m_deleteWindow;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    // This waits for the server to take the message, not for the window to close.
    sync();
}

void XClient::cover(const QRect &area, QRgb color)
{
    if (!m_connection)
        return;
    // There is one cover at a time; without this the id of the earlier window would be overwritten
    // and the window left on the screen.
    uncover();
    m_cover = xcb_generate_id(m_connection);
    // The pixel of a colour on a 24-bit true-colour screen, as Xvfb has.
    const std::uint32_t values[] = {color & 0xffffffu, 1};
    // Override-redirect keeps the window manager from moving or framing the window, so it lies
    // exactly over the area. The values must stand in the order of their mask bits, background
    // first. The colour loses its alpha byte: 0xff000080 becomes 0x000080.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_cover, m_root, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, m_cover);
    sync();
}

void XClient::uncover()
{
    if (!m_connection || m_cover == 0)
        return;
    xcb_destroy_window(m_connection, m_cover);
    sync();
    m_cover = 0;
}

void XClient::takeFocus()
{
    if (!m_connection || m_cover == 0)
        return;
    // The server refuses focus to a window that isn't viewable, so cover() has to come first. When
    // the cover goes, the focus falls back to the pointer's root.
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_cover, XCB_CURRENT_TIME);
    sync();
}

QImage XClient::grab(const QRect &area)
{
    if (!m_connection)
        return {};
    // The area must lie inside the screen: otherwise the server answers with an error, the reply
    // is null and the image comes back empty.
    const xcb_get_image_cookie_t cookie
        = xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, static_cast<std::int16_t>(area.x()),
                        static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                        static_cast<std::uint16_t>(area.height()), ~0u);
    xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection, cookie, nullptr);
    if (!reply)
        return {};
    QImage image;
    // 32 bits a pixel, as a 24-bit screen keeps them: what QImage calls RGB32.
    const int length = xcb_get_image_data_length(reply);
    // The length is checked because QImage will read width x height x 4 bytes: 400 for an area of
    // 10 x 10.
    if (reply->depth == 24 && length == area.width() * area.height() * 4) {
        // QImage merely points into the reply here; copy() gives it pixels of its own before the
        // reply is freed.
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), qsizetype {area.width()} * 4,
                       QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    return image;
}

bool XClient::waitForAttentionRequest(std::uint32_t window, int timeoutMs)
{
    if (!m_connection)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    // Looks at least once, even with a timeout of 0, unlike the loop in ping().
    do {
        readEvents(0);
        if (m_attentionAskedBy == window)
            return true;
        QThread::msleep(kPollMs);
    } while (!deadline.hasExpired());
    return false;
}
