#pragma once
// The settings of a written solution, read from the "settings" object of its
// metadata as vfi-solution --settings FILE and vfi-analyse both read them.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "settingsText.h"

// Chooses each setting of the object from its written form, as chooseSetting
// does for one given by name: the words must be strings, every other setting
// a number, and every setting must be there. Files written before Tauchen's
// width was a setting name it lambda and have no shock_discretisation:
// theirs is Tauchen's, and chosen keeps the shock_discretisation it holds.
// "" on success, otherwise why the object is refused ("its settings have no
// howard", "setting nk is \"64\", not a number", chooseSetting's refusal).
// The settings' rules are left to the caller (settingsRefusals), which names
// the settings in its own messages.
std::string chooseMetadataSettings(const nlohmann::json& settings, ChosenSettings& chosen);
