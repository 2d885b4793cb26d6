#pragma once

class Desktop;
class StatusDisplay;
class SourceList;

namespace Commands {

// The Aggiungi command: files picked in the open dialog join the end of the list.
void AggiungiClick(SourceList &list, StatusDisplay &display, Desktop &desktop);

} // namespace Commands
