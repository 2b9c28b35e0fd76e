// The process's one application object. The framework's entry point finds it.
#include "SaverApp.h"

SaverApp theApp;
