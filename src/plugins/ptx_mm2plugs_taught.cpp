/*
 * Holds the constant table of taught codes and the exact lookup in it.
 */
#include "plugins/ptx_mm2plugs_taught.h"

#include "runtime/ptx_compat.h"

namespace korrin::mm2plugs {

// The array's size comes from kTaughtCodeCount plus one slot for the closing null, so a new code
// needs the constant raised as well: with too many entries the table does not compile. The null
// must stay last, since the lookup is given no length.
const char* const taught_codes[kTaughtCodeCount + 1] = {
    "AAS LLZ4", "FabFFL2p", "DigiTrim", "VstPXfTT", "iZtpZBT0", "FabFFS2a", "ikm_Atx3", "Lin66SAX",
    "oDinvee3", "oDindLay", "oDinshmr", "NiInNi$D", "FabFFC2p", "FabFFPSr", "JptrATLv", "sftbTTCC",
    "iZtp.VIN", "iZtpIZVD", "FabFFPGr", "oDinFqEh", "TdrlTd5a", "Vxng4vo6", "gtuYurbY", "oDinSpMd",
    "Aubn@s13", "UHfXcbSy", "ksWVVEQ3", "ksWVVCMP", "UHfXuR_1", "AntrVxeq", "AntrVxcp", "AntrVdsr",
    "AntrEc2w", "AntrAPan", "AntrCore", "AntrVefx", "AntrMrph", "AntrSoSP", "AntrVrvb", "AntrArti",
    "AntrAspr", "AntrHE41", "AntrMicX", "AntrMutr", "AntrVChr", "AntrVDbl", "AntrVMax", "AntrVMrp",
    "AntrWarm", "FabFFQ4p", "FabFFC3p", "UHfXDiVa", "ArtuAla2", "UHfXPodo", "iZtpZ7K0", "oDinsMas",
    "FAW1SbLb", "bcat8656", "NiInNiK7", "NiInNiMa", "UHfXtYn6", "xlnAxAD2", "SFPDTMCH", "TdrlTd96",
    "ToonEZmx", "Vxng168a", "bcat5455", "bcat83t4", "bcatle75", "bcatm726", "bcatnylo", "bcatr049",
    "iZtpZ7B0", "iZtpZ7H0", "iZtpZ7N0", "iZtpZ7P0", "iZtpZ7S0", "iZtpZ7U0", "iZtpZ7V0", "iZtpZn7O",
    "KlevBafr", "KlevPjss", "Aubn@s22", "FuBu1416", "FuBufy68", "ksWVATRK", "ksWVVCMP.S", "ksWVVEQ3.S",
    "FCUSrd2E", "FCUSrd3C", "JptrATun", "AntrAdvn", "AntrSlce", nullptr};

// Case counts, and so does a suffix: "ksWVVCMP" and "ksWVVCMP.S" are two entries, and neither
// stands for the other.
bool is_taught_code(std::string_view code) { return compat::in_list(taught_codes, code); }

}  // namespace korrin::mm2plugs
