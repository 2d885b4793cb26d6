#pragma once

class Desktop;
class StatusDisplay;
class SourceList;

namespace Commands {

// The Sfoglia command: the destination picked in the save dialog.
void SfogliaClick(SourceList &list, StatusDisplay &display, Desktop &desktop);

} // namespace Commands
