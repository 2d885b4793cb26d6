#pragma once

#include <QtGlobal>

#include <sys/resource.h>

// How many sources the sizing pass may keep open for the copy pass: as many
// as the descriptor limit allows beside the descriptors already open (those
// a launcher left us included), with room to spare; the rest are let go and
// opened again when their turn comes. The soft limit is raised to the hard
// one for the run and put back afterwards.
class DescriptorAllowance
{
public:
    DescriptorAllowance();
    ~DescriptorAllowance();
    Q_DISABLE_COPY_MOVE(DescriptorAllowance)

    qsizetype kept() const { return m_kept; }

    // Grows the process's descriptor table at once to hold `count` more
    // descriptors, by way of the open `descriptor`. Left to grow as sources
    // are opened, it would double again and again, and in a process with
    // threads, as a window's is, each growth waits for every reader of the
    // old table to be done: with thousands of sources, most of the sizing
    // pass's time.
    void makeRoom(int descriptor, qsizetype count) const;

    // Makes room in the descriptor table, ahead of any join, for as many
    // sources as a join may keep open (up to kRoomAhead): called first thing
    // in main, while the process still has one thread and a growth costs
    // no wait.
    static void makeRoomAhead();
    static constexpr qsizetype kRoomAhead = 32768 - 64;

private:
    struct rlimit m_saved = {};
    rlim_t m_limit = 0;
    bool m_raised = false;
    qsizetype m_kept = 0;
};
