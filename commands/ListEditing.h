#pragma once

class FormOperations;

// The commands that edit the source list once files are in it.
void EliminaClick(FormOperations &form);
void EliminaTuttoClick(FormOperations &form);
void SuClick(FormOperations &form);
void GiuClick(FormOperations &form);
