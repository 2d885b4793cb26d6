// A wait for a slow device must not silence the window: the one who shows the
// run is told again and again while the wait lasts, on the thread that waits,
// and the wait's own answer comes back whole.

#include "WhileWaiting.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

class WhileWaitingTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aWaitThatNeedsTheWindowEnds();
};

// The device answers only once the window has been told a few times: a wait
// that kept the window quiet would never end (the call gives up after ten
// seconds, and says so).
void WhileWaitingTest::aWaitThatNeedsTheWindowEnds()
{
    constexpr int kToldEnough = 5;
    std::atomic<int> told = 0;
    const std::thread::id waiter = std::this_thread::get_id();
    bool toldOnTheWaitingThread = true;

    const int answer = whileWaiting(
        [&] {
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (told < kToldEnough) {
                if (std::chrono::steady_clock::now() > giveUp)
                    return -1;
                std::this_thread::sleep_for(1ms);
            }
            return 42;
        },
        [&] {
            toldOnTheWaitingThread = toldOnTheWaitingThread && std::this_thread::get_id() == waiter;
            ++told;
        });

    QCOMPARE(answer, 42);
    QVERIFY(told >= kToldEnough);
    QVERIFY(toldOnTheWaitingThread);
}

QTEST_GUILESS_MAIN(WhileWaitingTest)

#include "WhileWaitingTest.moc"
