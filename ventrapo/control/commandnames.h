// The commands the dispatcher acts on when a page writes them into the Command property (compared
// without regard to case). Any other text is stored and does nothing. Plain ASCII and no code, so
// that a host may include it to check a page's commands without the control.
#pragma once

namespace pelboprn_commands {

inline constexpr char kSetIEDisable[] = "SetIE_Disable";
inline constexpr char kSetIEEnable[] = "SetIE_Enable";
inline constexpr char kEnumPrinter[] = "EnumPrinter";
inline constexpr char kExecBatPrint[] = "ExecBatPrint";
inline constexpr char kPDFDownload[] = "PDFDownload";
inline constexpr char kGetComputerName[] = "GetComputerName";
inline constexpr char kExecDebugJob[] = "ExecDebugJob";

inline constexpr const char* kAll[] = {kSetIEDisable, kSetIEEnable,      kEnumPrinter, kExecBatPrint,
                                       kPDFDownload,  kGetComputerName, kExecDebugJob};

}  // namespace pelboprn_commands
