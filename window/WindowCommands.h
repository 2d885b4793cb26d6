#pragma once

#include "SourceList.h"
#include "TForm1.h"

#include <array>

// The window's commands and the controls that run them, one row a command,
// in the window's order of controls: the order in which Alt with a letter
// looks for a button. The form's wiring, the key routing and the tests read
// this table; a new command is a row here, its controls in Unit1.ui (or its
// item in the list's context menu, made as the menu opens) and its method in
// TForm1.
struct WindowCommand
{
    // What the button does when clicked: run the command, or close the
    // window by itself (the close button, which runs no command at all). A
    // command with no button has its menu item in the list's context menu,
    // made when the menu opens.
    enum class Click { RunsCommand, ClosesWindow, NoButton };

    void (TForm1::*run)();
    const char *name;
    QLatin1StringView button;
    const char *menuItem;
    Click click = Click::RunsCommand;
};

inline constexpr std::array kWindowCommands = {
    WindowCommand {&TForm1::AggiungiClick, "AggiungiClick", QLatin1StringView("Aggiungi"), "Aggiungi1"},
    WindowCommand {&TForm1::EliminaClick, "EliminaClick", controlName(Control::Elimina), "Elimina1"},
    WindowCommand {&TForm1::ChiudiClick, "ChiudiClick", QLatin1StringView("Chiudi"), "Chiudi1",
                   WindowCommand::Click::ClosesWindow},
    WindowCommand {&TForm1::EliminaTuttoClick, "EliminaTuttoClick", controlName(Control::EliminaTutto),
                   "Eliminatutto1"},
    WindowCommand {&TForm1::SfogliaClick, "SfogliaClick", controlName(Control::Sfoglia), "Salvaconnome1"},
    WindowCommand {&TForm1::VaiClick, "VaiClick", controlName(Control::Vai), "Vai1"},
    WindowCommand {&TForm1::SuClick, "SuClick", controlName(Control::Su), "Spostasu1"},
    WindowCommand {&TForm1::GiuClick, "GiuClick", controlName(Control::Giu), "Spostagi1"},
    WindowCommand {&TForm1::MettiinordinelepartiClick, "MettiinordinelepartiClick", QLatin1StringView(),
                   "Mettiinordineleparti1", WindowCommand::Click::NoButton},
};

// The context menu's item that puts a set in order.
inline constexpr const WindowCommand &kOrderPartsCommand = kWindowCommands.back();

// Esc clicks this button while it is available.
inline constexpr QLatin1StringView kCancelButton = controlName(Control::Elimina);
