"use strict";
document.getElementById("status").textContent = "Loading";
