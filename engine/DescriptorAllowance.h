#pragma once

#include <QtGlobal>

#include <sys/resource.h>

// How many sources the sizing pass may keep open for the copy pass: as many
// as the descriptor limit allows with room to spare; the rest are let go and
// opened again when their turn comes. The soft limit is raised to the hard
// one for the run and put back afterwards.
class DescriptorAllowance
{
public:
    DescriptorAllowance();
    ~DescriptorAllowance();
    Q_DISABLE_COPY_MOVE(DescriptorAllowance)

    qsizetype kept() const { return m_kept; }

private:
    struct rlimit m_saved = {};
    bool m_raised = false;
    qsizetype m_kept = 0;
};
