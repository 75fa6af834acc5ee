// The page object through which the shell's scripts reach each other.
if (!Object.prototype.hasOwnProperty.call(window, "__SHELL_INTERNALS__")) {
  Object.defineProperty(window, "__SHELL_INTERNALS__", { value: {} });
}
