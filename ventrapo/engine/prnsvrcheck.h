// The print server that a job's own requests may be sent to.
#pragma once

// The job's PrnSvrName as CorrectServerUrl should take it, or "" (the ComServer host) when the
// name would move requests of a run over HTTPS to plain HTTP: the job's staff code, request
// identifier and print data would then cross the network unprotected on the word of a list
// entry. The refusal is logged. A slot outside the table passes the name through.
const char* PrnSvrName_Checked(int slot, const char* prnSvrName);
