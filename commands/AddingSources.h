#pragma once

#include <QList>
#include <QUrl>

class Desktop;
class StatusDisplay;
class SourceList;

namespace Commands {

// The Aggiungi command: files picked in the open dialog join the end of the list.
void AggiungiClick(SourceList &list, StatusDisplay &display, Desktop &desktop);

// Files dropped on the list join its end, in the order they were dragged,
// as Aggiungi adds what its dialog returns. A drop that holds anything but
// local regular files (a folder, a device, a FIFO, a remote address, a
// missing file) adds nothing, not even its regular files, and says nothing.
void ListaFilesDragDrop(SourceList &list, StatusDisplay &display, Desktop &desktop, const QList<QUrl> &dropped);

} // namespace Commands
