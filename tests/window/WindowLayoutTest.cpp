// The window's face as a person meets it: a frame that keeps its size,
// controls that all show, inside the window and none over another, captions
// shown whole, a Tab walk through every available control and back, and the
// names a screen reader reads, the ones a sighted person reads on the window.

#include "WindowHarness.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QString withoutMnemonic(QString caption)
{
    return caption.remove(u'&');
}

// The controls of the client area, labels and all, in the form's order.
QList<QWidget *> controlsOf(TForm1 &form)
{
    return form.centralWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

// The label a sighted person reads as the name of `control`: the nearest one
// just above it, starting within its width, or beside it on its left, on the
// same line.
const QLabel *labelNaming(const QWidget *control, const QList<QWidget *> &controls)
{
    const QRect at = control->geometry();
    const QLabel *nearest = nullptr;
    int nearestGap = 0;
    for (const QWidget *widget : controls) {
        const auto *label = qobject_cast<const QLabel *>(widget);
        if (!label)
            continue;
        const QRect where = label->geometry();
        int gap = -1;
        if (where.bottom() < at.top() && where.left() >= at.left() && where.left() <= at.right())
            gap = at.top() - where.bottom();
        else if (where.right() < at.left() && where.top() <= at.bottom() && where.bottom() >= at.top())
            gap = at.left() - where.right();
        if (gap >= 0 && (!nearest || gap < nearestGap)) {
            nearest = label;
            nearestGap = gap;
        }
    }
    return nearest;
}

} // namespace

class WindowLayoutTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void windowKeepsItsSize();
    void menuClientAreaAndStatusBarStack();
    void controlsShowInsideTheWindowApart();
    void captionsShowWhole();
    void tabWalksEveryAvailableControlOnce_data();
    void tabWalksEveryAvailableControlOnce();
    void screenReaderReadsWhatIsShown();

private:
    std::unique_ptr<WindowHarness> m_window;
};

void WindowLayoutTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void WindowLayoutTest::init()
{
    m_window = std::make_unique<WindowHarness>();
    QVERIFY(m_window->showActive());
}

void WindowLayoutTest::cleanup()
{
    m_window.reset();
}

void WindowLayoutTest::windowKeepsItsSize()
{
    TForm1 &form = m_window->form();
    const QSize shown = form.size();
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QCOMPARE(shown, form.minimumSize());

    // A resize the user (or a window manager) asks for changes nothing.
    form.resize(shown + QSize(200, 150));
    QCOMPARE(form.size(), shown);
    form.resize(shown - QSize(100, 100));
    QCOMPARE(form.size(), shown);

    // The frame offers no maximise button; minimise and close stay.
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
}

void WindowLayoutTest::menuClientAreaAndStatusBarStack()
{
    TForm1 &form = m_window->form();
    const QWidget *central = form.centralWidget();
    QVERIFY(central);
    // The main window makes a menu bar and a status bar of its own when the
    // form has none: these must be the form's.
    const QMenuBar *menu = form.menuBar();
    const QStatusBar *status = form.statusBar();
    QCOMPARE(menu, m_window->child<QMenuBar>(u"MainMenu1"_s));
    QCOMPARE(status, m_window->child<QStatusBar>(u"BarraStato"_s));
    QVERIFY(menu->isVisible());
    QVERIFY(central->isVisible());
    QVERIFY(status->isVisible());

    // From the top down, with nothing between them and nothing left over;
    // the status bar spans the window's width along its bottom edge.
    QCOMPARE(menu->y(), 0);
    QCOMPARE(central->y(), menu->geometry().bottom() + 1);
    QCOMPARE(status->y(), central->geometry().bottom() + 1);
    QCOMPARE(status->geometry().bottom(), form.height() - 1);
    QCOMPARE(status->x(), 0);
    QCOMPARE(status->width(), form.width());
    QCOMPARE(central->width(), form.width());
}

void WindowLayoutTest::controlsShowInsideTheWindowApart()
{
    const QList<QWidget *> controls = controlsOf(m_window->form());
    QVERIFY(controls.size() > 1);
    const QRect clientArea = m_window->form().centralWidget()->rect();
    for (const QWidget *control : controls) {
        const QString name = control->objectName();
        QVERIFY2(control->isVisible(), qPrintable(name));
        QVERIFY2(!control->geometry().isEmpty(), qPrintable(name));
        QVERIFY2(clientArea.contains(control->geometry()), qPrintable(name));
        for (const QWidget *other : controls) {
            if (other != control && other->geometry().intersects(control->geometry()))
                QFAIL(qPrintable(name + u" lies over "_s + other->objectName()));
        }
    }
}

// A button's size hint carries the style's generous padding, larger than any
// 25-pixel button; what matters is the area the style really draws the label
// into. That area must hold the icon, the gap the style leaves after it and
// the whole caption, in the button's own font. A label must hold its text.
void WindowLayoutTest::captionsShowWhole()
{
    const QList<QWidget *> controls = controlsOf(m_window->form());
    int captions = 0;
    for (QWidget *control : controls) {
        const QString name = control->objectName();
        if (const auto *label = qobject_cast<const QLabel *>(control)) {
            ++captions;
            QVERIFY2(!label->text().isEmpty(), qPrintable(name));
            const QSize hint = label->sizeHint();
            QVERIFY2(hint.width() <= label->width() && hint.height() <= label->height(),
                     qPrintable(u"%1: hint %2x%3, size %4x%5"_s.arg(name)
                                    .arg(hint.width())
                                    .arg(hint.height())
                                    .arg(label->width())
                                    .arg(label->height())));
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(name));
            continue;
        }
        auto *button = qobject_cast<QPushButton *>(control);
        if (!button)
            continue;
        ++captions;
        QVERIFY2(!button->text().isEmpty() && !button->icon().isNull(), qPrintable(name));

        QStyleOptionButton option;
        option.initFrom(button);
        option.features = QStyleOptionButton::None;
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);

        constexpr int kIconTextGap = 4;
        const QFontMetrics metrics = button->fontMetrics();
        const int neededWidth
            = button->iconSize().width() + kIconTextGap + metrics.horizontalAdvance(withoutMnemonic(button->text()));
        const int neededHeight = std::max(button->iconSize().height(), metrics.height());
        QVERIFY2(neededWidth <= contents.width() && neededHeight <= contents.height(),
                 qPrintable(u"%1 needs %2x%3 pixels, has %4x%5"_s.arg(name)
                                .arg(neededWidth)
                                .arg(neededHeight)
                                .arg(contents.width())
                                .arg(contents.height())));
    }
    QVERIFY(captions > 0);
}

void WindowLayoutTest::tabWalksEveryAvailableControlOnce_data()
{
    QTest::addColumn<bool>("loaded");

    QTest::newRow("at start: the controls available before any file") << false;
    QTest::newRow("with files: every control") << true;
}

// Tab goes through each control a person can reach, once, and comes back
// round to the first; Shift+Tab takes the same walk backwards.
void WindowLayoutTest::tabWalksEveryAvailableControlOnce()
{
    QFETCH(bool, loaded);

    if (loaded)
        m_window->addFiles({u"uno.txt"_s, u"due.txt"_s});
    QWidget *first = m_window->child(u"Aggiungi"_s);
    QVERIFY(m_window->focus(first));

    QList<QWidget *> reachable;
    const QList<QWidget *> controls = controlsOf(m_window->form());
    for (QWidget *control : controls) {
        // Whatever takes the focus at all must be reachable by Tab as well.
        if (control->isEnabled() && control->isVisible() && control->focusPolicy() != Qt::NoFocus)
            reachable.append(control);
    }
    QVERIFY(reachable.contains(first));

    const auto walk = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QList<QWidget *> visited {QApplication::focusWidget()};
        for (qsizetype i = 0; i < reachable.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            visited.append(QApplication::focusWidget());
        }
        return visited;
    };
    const QList<QWidget *> forwards = walk(Qt::Key_Tab, Qt::NoModifier);
    QCOMPARE(forwards.last(), first);
    QList<QWidget *> once = forwards.first(reachable.size());
    std::sort(once.begin(), once.end());
    QList<QWidget *> expected = reachable;
    std::sort(expected.begin(), expected.end());
    QVERIFY2(once == expected, "Tab skipped a control or stopped on one twice");

    QList<QWidget *> backwards = walk(Qt::Key_Backtab, Qt::ShiftModifier);
    std::reverse(backwards.begin(), backwards.end());
    QVERIFY2(backwards == forwards, "Shift+Tab does not retrace Tab's walk");
}

// Every control is read out by a name, none twice: a button by its caption,
// without the mark of its access key; any other control by the label a
// sighted person reads beside or above it, without its colon.
void WindowLayoutTest::screenReaderReadsWhatIsShown()
{
    const QList<QWidget *> controls = controlsOf(m_window->form());
    QStringList names;
    for (QWidget *control : controls) {
        if (qobject_cast<QLabel *>(control))
            continue;
        const QString name = control->objectName();
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY2(accessible, qPrintable(name));
        const QString read = accessible->text(QAccessible::Name);
        QVERIFY2(!read.isEmpty(), qPrintable(name));
        QVERIFY2(!names.contains(read), qPrintable(name + u" is read as another control: "_s + read));
        names.append(read);

        if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
            QCOMPARE(read, withoutMnemonic(button->text()));
        } else {
            const QLabel *label = labelNaming(control, controls);
            QVERIFY2(label, qPrintable(name + u" has no label"_s));
            QString shown = label->text();
            if (shown.endsWith(u':'))
                shown.chop(1);
            QCOMPARE(read, shown);
        }
    }
}

QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
