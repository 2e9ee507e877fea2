/*---
description: a listed failure whose reason changed is reported
---*/
throw new TypeError('the reason today');
