// Small frame entries of the human-action layer that carry no logic of their own.
#pragma once

namespace dovoradad {

// Forms the platform and architecture names once per process; reads the CPU name
// on x86-64 hosts. Nothing is stored or printed.
void platform_probe();

// Called with -1 before every detection starts; intentionally empty.
void detection_hook(int value);

// Reads the package's name into a zeroed 256-byte buffer and drops it.
void probe_package_name(void* package);

struct EntryLoadOption {
  int model_backend = 0;
  void* options = nullptr;
};

// Selects model backend 1 with a fresh option record for the named entry (all
// entries for an empty name) of an opened package. -1 for a null package or an
// unknown entry, else 0.
int set_entry_load_option(void* package, const char* entry_name, EntryLoadOption* out);

// Frees the option record a pair owns and clears the pair.
void release_entry_load_option(EntryLoadOption* option);

}  // namespace dovoradad
