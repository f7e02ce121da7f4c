/* What a TALVEN driver library exports. A driver is found by its ProgID as "<ProgID>.so" and loaded
 * with dlopen; TALVEN calls its objects late-bound, by name. All texts are UTF-8 and NUL-terminated.
 * Every entry point is called on TALVEN's main thread only: a library need not be safe for calls from
 * two threads at once. */
#ifndef TALVEN_DRIVER_H
#define TALVEN_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALVEN_DRIVER_ABI_VERSION 1

typedef struct talven_object talven_object;

/* How a name is called. */
enum talven_call_kind {
    TALVEN_CALL_METHOD = 1,        /* a method call */
    TALVEN_CALL_METHOD_OR_GET = 2, /* no arguments, result wanted: method or property get */
    TALVEN_CALL_PROPERTY_PUT = 3   /* a property assignment with one argument */
};

enum talven_arg_kind {
    TALVEN_ARG_NUMBER = 1,   /* number */
    TALVEN_ARG_TEXT = 2,     /* text */
    TALVEN_ARG_TEXT_REF = 3  /* text in; the driver may set text_out to the new value */
};

typedef struct talven_arg {
    int32_t kind;
    int32_t number;
    const char *text;
    char *text_out; /* TEXT_REF only: NULL on entry; a new value allocated by the driver, or NULL */
} talven_arg;

enum talven_result_kind {
    TALVEN_RESULT_EMPTY = 0,
    TALVEN_RESULT_NUMBER = 1,
    TALVEN_RESULT_TEXT = 2,
    TALVEN_RESULT_NULL = 3
};

enum talven_status {
    TALVEN_OK = 0,
    TALVEN_UNKNOWN_NAME = 1, /* the object has no such operation */
    TALVEN_EXCEPTION = 2,    /* the driver raised an exception: `description` says why */
    TALVEN_FAILED = 3        /* any other failure: `code` holds the status code */
};

typedef struct talven_result {
    int32_t kind;      /* enum talven_result_kind */
    int32_t number;    /* NUMBER */
    char *text;        /* TEXT, allocated by the driver */
    char *description; /* EXCEPTION, allocated by the driver */
    uint32_t code;     /* FAILED */
} talven_result;

/* Returns the ABI version the library was built for; TALVEN refuses another. */
int32_t talven_driver_abi_version(void);

/* Creates a new object; NULL when it cannot. */
talven_object *talven_driver_create(void);

/* Calls `name` on `object`. `result` is zeroed by the caller. Returns an enum talven_status. On any
 * status other than TALVEN_OK, text_out values are ignored (and freed). */
int32_t talven_driver_call(talven_object *object, const char *name, int32_t call_kind,
                           talven_arg *args, int32_t arg_count, talven_result *result);

/* Optional, and no part of the ABI version: a library may describe its operations, so that callers
 * which want type information (COM's early binding, member lists, conversions to the argument's kind)
 * can have it. A library without this export is called exactly as before. */

/* The ways an operation may be called (bits of talven_operation_info.forms). */
enum talven_operation_form {
    TALVEN_FORM_METHOD = 1, /* a method; with no arguments also a method-or-get */
    TALVEN_FORM_GET = 2,    /* a property read */
    TALVEN_FORM_PUT = 4     /* a property assignment: its one argument is params[0] */
};

typedef struct talven_param_info {
    const char *name;
    int32_t kind;              /* enum talven_arg_kind */
    const char *default_value; /* NULL: required; else an omitted argument's value, as text (a NUMBER in decimal) */
} talven_param_info;

typedef struct talven_operation_info {
    const char *name;
    int32_t forms;       /* enum talven_operation_form bits */
    int32_t result_kind; /* enum talven_result_kind: EMPTY when it gives nothing */
    int32_t param_count; /* a method's arguments; a property's value */
    const talven_param_info *params;
    const char *help; /* one line for member lists, or NULL */
} talven_operation_info;

/* The operations, in the order callers number them, valid while the library is loaded; sets *count. */
const talven_operation_info *talven_driver_operations(int32_t *count);

/* Frees a text the driver allocated (result text, description, text_out). */
void talven_driver_free(char *text);

/* Releases an object; it receives no further call. */
void talven_driver_release(talven_object *object);

#ifdef __cplusplus
}
#endif

#endif
