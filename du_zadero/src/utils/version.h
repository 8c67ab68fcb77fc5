#pragma once

namespace dovoradad {

// "v8.9.3@<7-character revision>(<YYYY-MM-DDTHH:MM:SS>)", built once at load time.
const char* version_text();

}  // namespace dovoradad
