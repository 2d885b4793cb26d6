// The window's face: its frame, where every control sits, what it says,
// that no caption is cut, the tab order and the names read out to
// assistive technology.

#include "WindowHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>

namespace {

const QStringList kButtons = {
    QStringLiteral("Aggiungi"), QStringLiteral("Elimina"), QStringLiteral("EliminaTutto"), QStringLiteral("Chiudi"),
    QStringLiteral("Su"),       QStringLiteral("Giu"),     QStringLiteral("Sfoglia"),      QStringLiteral("Vai"),
};

const QStringList kLabels
    = {QStringLiteral("Label1"), QStringLiteral("Label2"), QStringLiteral("Label3"), QStringLiteral("Label4")};

const QStringList kTabOrder = {
    QStringLiteral("Aggiungi"),     QStringLiteral("Elimina"), QStringLiteral("Chiudi"), QStringLiteral("Destinazione"),
    QStringLiteral("EliminaTutto"), QStringLiteral("Sfoglia"), QStringLiteral("Vai"),    QStringLiteral("ListaFiles"),
    QStringLiteral("Su"),           QStringLiteral("Giu"),
};

QString withoutMnemonic(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

} // namespace

class WindowLayoutTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void captionIsTheProgramName();
    void windowHasAFixedSize();
    void windowCannotBeMaximized();
    void clientAreaAndStatusBarHaveTheirSizes();
    void controlsSitWhereDesigned_data();
    void controlsSitWhereDesigned();
    void labelsSitWhereDesignedAndFitTheirText_data();
    void labelsSitWhereDesignedAndFitTheirText();
    void buttonCaptionsAreNotCut_data();
    void buttonCaptionsAreNotCut();
    void tabWalksTheAvailableControls_data();
    void tabWalksTheAvailableControls();
    void accessibleNames_data();
    void accessibleNames();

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

void WindowLayoutTest::captionIsTheProgramName()
{
    QCOMPARE(m_window->form().windowTitle(), QStringLiteral("Grelisto"));
}

void WindowLayoutTest::windowHasAFixedSize()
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
}

void WindowLayoutTest::windowCannotBeMaximized()
{
    const Qt::WindowFlags flags = m_window->form().windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
}

void WindowLayoutTest::clientAreaAndStatusBarHaveTheirSizes()
{
    TForm1 &form = m_window->form();
    QWidget *central = form.centralWidget();
    QVERIFY(central);
    QCOMPARE(central->size(), QSize(618, 325));

    auto *status = m_window->child<QStatusBar>(QStringLiteral("BarraStato"));
    QVERIFY(status);
    QCOMPARE(form.statusBar(), status);
    QVERIFY(status->isVisible());
    QCOMPARE(status->height(), 19);
    QCOMPARE(status->width(), 618);

    // Menu bar, client area and status bar stack with nothing between them.
    const QMenuBar *menu = form.menuBar();
    QCOMPARE(central->y(), menu->geometry().bottom() + 1);
    QCOMPARE(status->y(), central->geometry().bottom() + 1);
    QCOMPARE(form.size(), QSize(618, menu->height() + 325 + 19));
}

void WindowLayoutTest::controlsSitWhereDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Aggiungi") << QStringLiteral("Aggiungi") << QRect(520, 24, 90, 25) << QStringLiteral("&Aggiungi...");
    QTest::newRow("Elimina") << QStringLiteral("Elimina") << QRect(520, 56, 90, 25) << QStringLiteral("&Elimina");
    QTest::newRow("EliminaTutto") << QStringLiteral("EliminaTutto") << QRect(520, 88, 90, 25)
                                  << QStringLiteral("Elimina &tutto");
    QTest::newRow("Chiudi") << QStringLiteral("Chiudi") << QRect(520, 120, 90, 25) << QStringLiteral("&Chiudi");
    QTest::newRow("Su") << QStringLiteral("Su") << QRect(520, 168, 90, 25) << QStringLiteral("Sposta &su");
    QTest::newRow("Giu") << QStringLiteral("Giu") << QRect(520, 200, 90, 25) << QStringLiteral("Sposta &giù");
    QTest::newRow("ListaFiles") << QStringLiteral("ListaFiles") << QRect(8, 24, 500, 200) << QString();
    QTest::newRow("Destinazione") << QStringLiteral("Destinazione") << QRect(8, 248, 500, 24) << QString();
    QTest::newRow("Sfoglia") << QStringLiteral("Sfoglia") << QRect(520, 248, 90, 25) << QStringLiteral("&Sfoglia");
    QTest::newRow("Progressione") << QStringLiteral("Progressione") << QRect(190, 280, 420, 17) << QString();
    QTest::newRow("Vai") << QStringLiteral("Vai") << QRect(8, 287, 90, 25) << QStringLiteral("&Vai");
    QTest::newRow("ProgressioneTotale") << QStringLiteral("ProgressioneTotale") << QRect(190, 304, 420, 17)
                                        << QString();
}

void WindowLayoutTest::controlsSitWhereDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    const QWidget *widget = m_window->child(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget(), m_window->form().centralWidget());
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isVisible());
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        QCOMPARE(button->text(), caption);
    else
        QVERIFY(caption.isEmpty());
}

void WindowLayoutTest::labelsSitWhereDesignedAndFitTheirText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("caption");

    QTest::newRow("Label1") << QStringLiteral("Label1") << QPoint(8, 8) << QStringLiteral("Files da concatenare:");
    QTest::newRow("Label2") << QStringLiteral("Label2") << QPoint(8, 232) << QStringLiteral("File di destinazione:");
    QTest::newRow("Label3") << QStringLiteral("Label3") << QPoint(120, 280) << QStringLiteral("File corrente:");
    QTest::newRow("Label4") << QStringLiteral("Label4") << QPoint(120, 304) << QStringLiteral("Totale:");
}

void WindowLayoutTest::labelsSitWhereDesignedAndFitTheirText()
{
    QFETCH(QString, name);
    QFETCH(QPoint, position);
    QFETCH(QString, caption);

    const auto *label = m_window->child<QLabel>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->pos(), position);
    QVERIFY(label->isVisible());

    // The whole caption fits: the label is at least as large as its text
    // asks, and no neighbour covers any of it.
    const QSize hint = label->sizeHint();
    QVERIFY2(hint.width() <= label->width() && hint.height() <= label->height(),
             qPrintable(QStringLiteral("hint %1x%2, size %3x%4")
                            .arg(hint.width())
                            .arg(hint.height())
                            .arg(label->width())
                            .arg(label->height())));
    QVERIFY(label->fontMetrics().horizontalAdvance(caption) <= label->contentsRect().width());
    const auto siblings
        = m_window->form().centralWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget *sibling : siblings) {
        if (sibling != label)
            QVERIFY2(!sibling->geometry().intersects(label->geometry()), qPrintable(sibling->objectName()));
    }
}

void WindowLayoutTest::buttonCaptionsAreNotCut_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : kButtons)
        QTest::newRow(qPrintable(name)) << name;
}

// A button's size hint carries the style's generous padding, larger than any
// 25-pixel button; what matters is the area the style really draws the label
// into. That area must hold the icon, the gap the style leaves after it and
// the whole caption, in the button's own font.
void WindowLayoutTest::buttonCaptionsAreNotCut()
{
    QFETCH(QString, name);
    auto *button = m_window->child<QPushButton>(name);
    QVERIFY(button);

    QStyleOptionButton option;
    option.initFrom(button);
    option.features = QStyleOptionButton::None;
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);

    constexpr int kIconTextGap = 4;
    const QFontMetrics metrics = button->fontMetrics();
    const int textWidth = metrics.horizontalAdvance(withoutMnemonic(button->text()));
    QVERIFY(!button->icon().isNull());
    const int neededWidth = button->iconSize().width() + kIconTextGap + textWidth;
    const int neededHeight = std::max(button->iconSize().height(), metrics.height());

    QVERIFY2(neededWidth <= contents.width(),
             qPrintable(QStringLiteral("needs %1 pixels, has %2").arg(neededWidth).arg(contents.width())));
    QVERIFY2(neededHeight <= contents.height(),
             qPrintable(QStringLiteral("needs %1 pixels, has %2").arg(neededHeight).arg(contents.height())));
}

void WindowLayoutTest::tabWalksTheAvailableControls_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QStringList>("visited");

    const QStringList atStart = {QStringLiteral("Aggiungi"), QStringLiteral("Chiudi"), QStringLiteral("ListaFiles"),
                                 QStringLiteral("Aggiungi")};
    QStringList backwards = kTabOrder;
    std::reverse(backwards.begin(), backwards.end());
    backwards.prepend(kTabOrder.first());

    QTest::newRow("Tab at start: only the available controls") << false << Qt::Key_Tab << atStart;
    QTest::newRow("Shift+Tab at start") << false << Qt::Key_Backtab
                                        << QStringList {QStringLiteral("Aggiungi"), QStringLiteral("ListaFiles"),
                                                        QStringLiteral("Chiudi"), QStringLiteral("Aggiungi")};
    QTest::newRow("Tab with files: every control, round to the first")
        << true << Qt::Key_Tab << kTabOrder + QStringList {kTabOrder.first()};
    QTest::newRow("Shift+Tab with files: the same walk backwards") << true << Qt::Key_Backtab << backwards;
}

void WindowLayoutTest::tabWalksTheAvailableControls()
{
    QFETCH(bool, loaded);
    QFETCH(Qt::Key, key);
    QFETCH(QStringList, visited);

    if (loaded)
        m_window->addFiles({QStringLiteral("uno.txt"), QStringLiteral("due.txt")});
    QVERIFY(m_window->focus(m_window->child(QStringLiteral("Aggiungi"))));

    QStringList walk {QApplication::focusWidget()->objectName()};
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    for (qsizetype i = 1; i < visited.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        walk.append(QApplication::focusWidget()->objectName());
    }

    QCOMPARE(walk, visited);
}

void WindowLayoutTest::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");

    QTest::newRow("Aggiungi") << QStringLiteral("Aggiungi") << QStringLiteral("Aggiungi...");
    QTest::newRow("Elimina") << QStringLiteral("Elimina") << QStringLiteral("Elimina");
    QTest::newRow("EliminaTutto") << QStringLiteral("EliminaTutto") << QStringLiteral("Elimina tutto");
    QTest::newRow("Chiudi") << QStringLiteral("Chiudi") << QStringLiteral("Chiudi");
    QTest::newRow("Su") << QStringLiteral("Su") << QStringLiteral("Sposta su");
    QTest::newRow("Giu") << QStringLiteral("Giu") << QStringLiteral("Sposta giù");
    QTest::newRow("Sfoglia") << QStringLiteral("Sfoglia") << QStringLiteral("Sfoglia");
    QTest::newRow("Vai") << QStringLiteral("Vai") << QStringLiteral("Vai");
    QTest::newRow("ListaFiles") << QStringLiteral("ListaFiles") << QStringLiteral("Files da concatenare");
    QTest::newRow("Destinazione") << QStringLiteral("Destinazione") << QStringLiteral("File di destinazione");
    QTest::newRow("Progressione") << QStringLiteral("Progressione") << QStringLiteral("File corrente");
    QTest::newRow("ProgressioneTotale") << QStringLiteral("ProgressioneTotale") << QStringLiteral("Totale");
}

void WindowLayoutTest::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);

    const QWidget *widget = m_window->child(name);
    QVERIFY(widget);
    QCOMPARE(widget->accessibleName(), accessibleName);
    // A button is read out as its caption says, without the mnemonic mark.
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        QCOMPARE(withoutMnemonic(button->text()), accessibleName);
}

QTEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
