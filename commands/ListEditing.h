#pragma once

class Desktop;
class StatusDisplay;
class SourceList;

// The commands that edit the source list once files are in it. The deletes
// acknowledge what they did; the moves refuse silently.
namespace Commands {

void EliminaClick(SourceList &list, StatusDisplay &display, Desktop &desktop);
void EliminaTuttoClick(SourceList &list, StatusDisplay &display, Desktop &desktop);
void SuClick(SourceList &list);
void GiuClick(SourceList &list);

} // namespace Commands
