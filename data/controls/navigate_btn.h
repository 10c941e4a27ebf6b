#pragma once
// The ten buttons of the record navigator, left to right.

namespace controls {

enum class TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

inline constexpr int kNavigateBtnCount = 10;

}  // namespace controls
