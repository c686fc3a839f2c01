// The multi-level address search: a prefecture and an address text the
// user may still be typing, consumed level by level in one call.

#include "gazref/gazref_state.h"
#include "gazref/lib/export.h"
#include "gazref/multi_level_search.h"

namespace {

// Every export shares the one library state, so these exports work on the address rows that state
// keeps.
GazrefState& State() { return TheGazrefState(); }

// The footers as the options hold them now.
AddressFooters CurrentFooters(const GazrefOptions& options) {
  // The footers point into the option strings, so they serve only while those strings stay
  // unchanged; the run step builds them anew on each attempt.
  AddressFooters footers;
  footers.gaiku = options.Footers[static_cast<int>(Footer::Gaiku)].c_str();
  footers.zyukyo = options.Footers[static_cast<int>(Footer::Zyukyo)].c_str();
  footers.oyaban = options.Footers[static_cast<int>(Footer::Oyaban)].c_str();
  footers.koban = options.Footers[static_cast<int>(Footer::Koban)].c_str();
  return footers;
}

}  // namespace

GZR_API int GZR_TVX_Jyusyo_FindListFirst2_EX(const char* prefecture, const char* address,
                                             const char* dataFolder, int maxRows, int* stop,
                                             char* message) {
  GazrefState& state = State();
  // FuyoFromCode is set to 1 before the search, where the facility exports set it to 0.
  state.FuyoFromCode = 1;
  const int result = RunExportCall(
      message, 0, [&] { ClearAddrResults(&state); },
      [&] {
        return FindListFirst2Array(&state.AddrResultArray, prefecture, address, dataFolder,
                                   maxRows, stop, CurrentFooters(state.Options),
                                   state.Options.DefaultAzaMode, message);
      });
  // The total is refreshed after every outcome, including the read failure that empties the rows
  // again, so it matches the rows the call leaves.
  RefreshAddrTotal(&state);
  return result;
}

GZR_API int GZR_TVX_Jyusyo_FindListFirst2_EX_FL(const char* resultFile, const char* prefecture,
                                                const char* address, const char* dataFolder,
                                                int maxRows, int* stop, char* message) {
  GazrefState& state = State();
  // The file form still empties the address rows and refreshes their total, so rows of an earlier
  // array search do not outlive this call.
  state.FuyoFromCode = 1;
  const int result = RunExportCall(
      message, 0, [&] { ClearAddrResults(&state); },
      [&] {
        return FindListFirst2File(resultFile, prefecture, address, dataFolder, maxRows, stop,
                                  CurrentFooters(state.Options), state.Options.DefaultAzaMode,
                                  message);
      });
  RefreshAddrTotal(&state);
  return result;
}
