/*---
description: a listed failure with its listed reason is quiet
---*/
throw new RangeError('unchanged');
