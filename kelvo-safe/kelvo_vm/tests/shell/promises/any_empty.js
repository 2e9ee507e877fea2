Promise.any([]).catch(function (e) { print(e.constructor.name + " " + e.errors.length + " " + Array.isArray(e.errors) + " " + e.propertyIsEnumerable("errors") + " " + e.hasOwnProperty("errors")) })
