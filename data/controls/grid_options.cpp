#include "data/controls/grid_options.h"

#include <cstdlib>
#include <cstring>

namespace controls {

TGridOptions DefaultGridOptions() {
  using O = TGridOption;
  return O::dgEditing | O::dgTitles | O::dgIndicator | O::dgColumnResize | O::dgColLines | O::dgRowLines | O::dgTabs |
         O::dgConfirmDelete | O::dgCancelOnExit;
}

bool LocaleLanguageIsKorean() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') {
      // "ko" alone (strchr finds the terminator) or before a territory, codeset or modifier;
      // "kok" is Konkani.
      return std::strncmp(value, "ko", 2) == 0 && std::strchr("_.@", value[2]) != nullptr;
    }
  }
  return false;
}

TGridOptions StartupGridOptions() {
  TGridOptions options = DefaultGridOptions();
  options.setFlag(TGridOption::dgAlwaysShowEditor, LocaleLanguageIsKorean());
  return options;
}

}  // namespace controls
