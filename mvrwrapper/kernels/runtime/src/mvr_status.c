/*
 * Turns a status code into fixed English text through one switch, with no state and nothing for
 * the caller to free.
 */
#include "mvr_status.h"

const char* mvr_status_string(mvr_status status) {
  switch (status) {
    case 0: return "Success";
    case 1: return "Not supported";
    case 2: return "Not implemented";
    /* Same text as code 6, so the text alone does not tell the two codes apart. */
    case 3: return "Unexpected null pointer";
    case 4: return "Unexpected operation";
    case 5: return "Invalid devices";
    case 6: return "Unexpected null pointer";
    case 7: return "Invalid arguments";
    case 8: return "Index out of bound";
    case 9: return "Mismatched dimensions of array arguments";
    case 10: return "Operation not permited";
    case 11: return "Failed memory allocation";
    case 12: return "Failed execution";
    case 13: return "File I/O error";
    case 14: return "Not initialized";
    case 15: return "Already initialized";
    case 16: return "Key not found";
    case 17: return "Duplicated key";
    case 18: return "Parse error";
    case 19: return "Ill-defined problem/task";
    case 255: return "Other unknown error";
    /* Unlisted codes yield an empty string, not NULL, so the result can be printed unchecked. */
    default: return "";
  }
}
