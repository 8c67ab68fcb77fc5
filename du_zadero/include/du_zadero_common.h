/* Shared definitions of the exported C interface: the export macro and the
 * result codes every du_zadero_ function returns. */
#ifndef DU_ZADERO_COMMON_H
#define DU_ZADERO_COMMON_H

#ifdef __cplusplus
#define DU_ZADERO_EXTERN_C extern "C"
#else
#define DU_ZADERO_EXTERN_C
#endif

#define DU_ZADERO_API DU_ZADERO_EXTERN_C __attribute__((visibility("default")))

#define DU_ZADERO_OK 0
#define DU_ZADERO_E_INVALIDARG (-1)
#define DU_ZADERO_E_HANDLE (-2)
#define DU_ZADERO_E_OUTOFMEMORY (-3)
#define DU_ZADERO_E_FAIL (-4)
#define DU_ZADERO_E_DELNOTFOUND (-5)
#define DU_ZADERO_E_INVALID_PIXEL_FORMAT (-6)
#define DU_ZADERO_E_FILE_NOT_FOUND (-7)
#define DU_ZADERO_E_INVALID_FILE_FORMAT (-8)
#define DU_ZADERO_E_ENTRY_NOT_FOUND (-26)
#define DU_ZADERO_E_NOT_LOADED (-31)
#define DU_ZADERO_E_UNSUPPORTED_STICKER (-32)
#define DU_ZADERO_E_PACKAGE_EXISTS (-33)
#define DU_ZADERO_E_QUERY_UNAVAILABLE (-39)
#define DU_ZADERO_E_PICTURE_UNAVAILABLE (-40)
#define DU_ZADERO_E_SEGMENT_TYPE (-41)
#define DU_ZADERO_E_STANDARD_OBJ_MISMATCH (-42)
#define DU_ZADERO_E_NO_GL_CONTEXT (-100)
#define DU_ZADERO_E_NOT_IMPLEMENTED (-1000)

#endif
