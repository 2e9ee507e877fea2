/*---
description: a listed file that passes fails the run
---*/
assert(true);
