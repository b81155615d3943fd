// Stored forms in one include: components and the class registry, property makers, and
// the reader and writer of the text description.
#pragma once

#include "platform/forms/components.h"
#include "platform/forms/form_reader.h"
#include "platform/forms/form_writer.h"
#include "platform/forms/properties.h"
