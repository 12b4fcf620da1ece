/*
 * Hands out one shared state object, constructed on the first call and kept until exit.
 */
#include "app_state.h"

TAppState& AppState() {
    static TAppState state;
    return state;
}
