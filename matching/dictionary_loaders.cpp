#include "matching/dictionary_loaders.h"

#include "common/message.h"
#include "matching/data_folder_cache.h"
#include "matching/normalize.h"

namespace {

// Normalises one text of a pair in place; false when the result does not fit.
bool NormalizeField(char* text, void* dictionary) {
  return NormalizeSearchText(nullptr, static_cast<CCharDictionary*>(dictionary), text,
                             kPairTextSize) != 0;
}

}  // namespace

int LoadReplacementDictionary(const char* path, CRecordList* list, CCharDictionary* dictionary,
                              char* msg, int withHeader, int tenThousandToMan) {
  return LoadReplacementPairs(path, list, msg, withHeader, tenThousandToMan,
                              PairTextFixup{NormalizeField, dictionary});
}

int LoadReplacementDictionaryText(const char* path, CRecordList* list, CCharDictionary* dictionary,
                                  char* msg) {
  return LoadReplacementPairsText(path, list, msg, PairTextFixup{NormalizeField, dictionary});
}

// The lease of the folder's kept dictionaries, or the search's own load.
struct SearchDictionaries::Held {
  CDictionaryLease lease;
  CCharDictionary unification;
  CRecordList replacements;
  ~Held() {
    unification.Free();
    replacements.Free();
  }
};

SearchDictionaries::SearchDictionaries() = default;

SearchDictionaries::~SearchDictionaries() = default;

int SearchDictionaries::Load(const std::string& folder, char* message) {
  held_ = std::make_unique<Held>();
  unification_ = nullptr;
  replacements_ = nullptr;
  // The kept ones answer while their files are unchanged (no file read).
  // Where they do not load (a user list of the folder that does not, say),
  // the two dictionaries alone are loaded, with their loaders' messages.
  char leaseMessage[kMessageSize] = "";
  if (LeaseFolderDictionaries(folder, &held_->lease, leaseMessage) && held_->lease.Get()) {
    unification_ = &held_->lease.Get()->unification;
    replacements_ = &held_->lease.Get()->replacements;
    return 1;
  }
  if (!LoadUnificationDictionary((folder + kUnificationDictionaryFile).c_str(),
                                 &held_->unification, message, 1) ||
      !LoadReplacementDictionary((folder + kReplacementDictionaryFile).c_str(),
                                 &held_->replacements, &held_->unification, message, 1))
    return 0;
  unification_ = &held_->unification;
  replacements_ = &held_->replacements;
  return 1;
}
