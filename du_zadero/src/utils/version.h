#pragma once

namespace dovoradad {

// "v8.9.3@<7-character revision>(<YYYY-MM-DDTHH:MM:SS>)", fixed at build time
// and valid for the whole process, its exit included.
const char* version_text();

}  // namespace dovoradad
