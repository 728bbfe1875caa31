// Lifetime of the job list and the print-data store, which live as long as the control object.
#pragma once

int SharedMem_Init(void);
int SharedMem_Term(void);
// Before every try of the list request: both emptied, the list's generation raised.
int SharedMem_Reset(void);
