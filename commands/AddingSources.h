#pragma once

class FormOperations;

// The Aggiungi command: files picked in the open dialog join the end of the list.
void AggiungiClick(FormOperations &form);
