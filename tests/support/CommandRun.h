#pragma once

#include "ChildRun.h"

class FakeForm;
class StatusDisplay;

// Runs the Vai command on the form, its gauges and status text shown through
// `display` when given, and reads back what it left on screen: for a child
// (ChildRun.h) to bring back.
ChildReport runVai(FakeForm &form, StatusDisplay *display = nullptr);
